/*
 * Maps a refusal code to one fixed Portuguese sentence through a single switch, keeping no state.
 * Every case but `Unknown` returns at once, so the text after the switch is reached only by
 * `Unknown` or by a value outside the listed codes. The views point at string literals, so a
 * caller may hold one for the whole run without copying it.
 */
#include "services/refusal_text.h"

#include "protocol/limits.h"

namespace tavro {

using protocol::RefusalCode;

// The name rule's text says its bounds in words.
static_assert(protocol::NAME_LEN == 14, "the text of BadName gives the longest name");

// A switch without a default: a code added to the protocol without its text does not build.
std::string_view refusal_text(RefusalCode code) {
  switch (code) {
    case RefusalCode::Unknown:
      break;
    case RefusalCode::BadMessage:
      // In UTF-8 the accented letter takes two bytes, so this text of 18 characters gives a view
      // of size 19; `size()` is not a width on screen.
      return "Mensagem inválida.";
    case RefusalCode::TooLarge:
      return "Mensagem grande demais.";
    case RefusalCode::UnknownKind:
      return "Tipo de mensagem desconhecido.";
    case RefusalCode::NoHello:
      return "Conexão ainda não identificada. Tente de novo.";
    case RefusalCode::AlreadyIdentified:
      return "Esta conexão já está identificada.";
    case RefusalCode::NoSuchRoom:
      return "Nenhuma sala com esse código.";
    // The code's length is spelled out in this text and no assertion here ties it to the protocol,
    // so a change there must be carried over by hand.
    case RefusalCode::BadCode:
      return "Código inválido: use as quatro letras da sala.";
    case RefusalCode::RoomFull:
      return "A sala está cheia.";
    case RefusalCode::InRoom:
      return "Você já está em uma sala. Saia dela primeiro.";
    case RefusalCode::NotInRoom:
      return "Você não está em uma sala.";
    case RefusalCode::NotOwner:
      return "Só quem criou a sala pode fazer isso.";
    case RefusalCode::NeedTwo:
      return "A sala precisa de dois jogadores conectados.";
    // The 14 is held to `NAME_LEN` by the static_assert above; the lower bound of 1 has no such
    // check.
    case RefusalCode::BadName:
      return "Nome inválido: use de 1 a 14 caracteres.";
    case RefusalCode::BadRoute:
      return "Percurso inválido.";
    case RefusalCode::BadResult:
      return "Resultado inválido.";
    case RefusalCode::NotPilot:
      return "Só o piloto envia o resultado da corrida.";
    case RefusalCode::NoRace:
      return "Nenhuma corrida em andamento nesta sala.";
    case RefusalCode::ReportsTooFast:
      return "Muitos resultados em pouco tempo. Espere um pouco.";
    case RefusalCode::StoreFailed:
      return "Não foi possível guardar o resultado. Tente de novo.";
    case RefusalCode::ResultMismatch:
      return "Resultado não confere.";
    case RefusalCode::BadRecord:
      return "Registro da corrida inválido.";
    case RefusalCode::WrongSeed:
      return "Esta corrida não é a que o servidor começou.";
    case RefusalCode::BadRun:
      return "Corrida inválida.";
    case RefusalCode::RunGone:
      return "Esta corrida não está mais no ranking.";
    case RefusalCode::WatchesTooFast:
      return "Muitos pedidos de corridas em pouco tempo. Espere um pouco.";
    case RefusalCode::ServerFull:
      return "Servidor cheio. Tente mais tarde.";
    case RefusalCode::TooManyRooms:
      return "Salas demais abertas a partir desta rede. Tente mais tarde.";
    // A new code needs its own case that returns: one that breaks compiles too, but shows the
    // general text below.
    case RefusalCode::Unavailable:
      return "Servidor indisponível no momento. Tente de novo.";
  }
  // A refusal this build has no words for (a newer relay's).
  return "O servidor recusou o pedido.";
}

}  // namespace tavro

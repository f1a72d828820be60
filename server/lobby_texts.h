/*
 * Fixed Portuguese sentences, one constant per reason a request is turned down. Limits quoted in
 * the wording are plain text, so changing a rule elsewhere leaves them as they are.
 */
#pragma once
// What the lobby answers a request it refuses, in the player's words.

namespace relay::texts {

inline constexpr const char* BAD = "Mensagem inválida.";
inline constexpr const char* UNKNOWN = "Tipo de mensagem desconhecido.";
inline constexpr const char* NO_HELLO = "Conexão ainda não identificada. Tente de novo.";
inline constexpr const char* ALREADY = "Esta conexão já está identificada.";
inline constexpr const char* NO_ROOM = "Nenhuma sala com esse código.";
// About the shape of the code typed; `NO_ROOM` is about a code that matches no room.
inline constexpr const char* BAD_CODE = "Código inválido: use as quatro letras da sala.";
inline constexpr const char* FULL = "A sala está cheia.";
inline constexpr const char* IN_ROOM = "Você já está em uma sala. Saia dela primeiro.";
inline constexpr const char* NOT_IN_ROOM = "Você não está em uma sala.";
inline constexpr const char* OWNER = "Só quem criou a sala pode fazer isso.";
// A dropped member keeps its place during the grace period, so a room can have both places taken
// and still lack two connected players.
inline constexpr const char* NEED_TWO = "A sala precisa de dois jogadores conectados.";
inline constexpr const char* NAME = "Nome inválido: use de 1 a 14 caracteres.";
inline constexpr const char* ROUTE = "Percurso inválido.";
inline constexpr const char* RESULT = "Resultado inválido.";
// `Room` keeps `race_pilot` from the start of the race, so swapping roles midway does not change
// who reports.
inline constexpr const char* PILOT = "Só o piloto envia o resultado da corrida.";
inline constexpr const char* NO_RACE = "Nenhuma corrida em andamento nesta sala.";
// By default `LobbyOptions` allows three reports at once, then one more per 3000 ms. The text
// names no figure, so retuning leaves it true.
inline constexpr const char* SLOW_DOWN = "Muitos resultados em pouco tempo. Espere um pouco.";
inline constexpr const char* STORE = "Não foi possível guardar o resultado. Tente de novo.";
inline constexpr const char* MISMATCH = "Resultado não confere.";
inline constexpr const char* RECORD = "Registro da corrida inválido.";
inline constexpr const char* SEED = "Esta corrida não é a que o servidor começou.";
inline constexpr const char* RUN_BAD = "Corrida inválida.";
inline constexpr const char* RUN_GONE = "Esta corrida não está mais no ranking.";
inline constexpr const char* RUN_SLOW =
    "Muitos pedidos de corridas em pouco tempo. Espere um pouco.";
inline constexpr const char* BUSY = "Servidor cheio. Tente mais tarde.";
// Speaks of one network's share, where `BUSY` speaks of the whole server.
inline constexpr const char* TOO_MANY_ROOMS =
    "Salas demais abertas a partir desta rede. Tente mais tarde.";

}  // namespace relay::texts

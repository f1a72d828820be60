/*
 * Gives route enums their fixed lowercase strings, turns obstacle names back into kinds and sets
 * the radius of each obstacle kind.
 */
#include "rules/route_records.h"

namespace tavro {

std::string_view section_name(Section s) {
  switch (s) {
    case Section::Pedras:
      return "pedras";
    case Section::Boneco:
      return "boneco";
    case Section::Tronco:
      return "tronco";
    case Section::Buracos:
      return "buracos";
    case Section::Rampa:
      return "rampa";
    case Section::Turbo:
      return "turbo";
    case Section::Livre:
      return "livre";
    case Section::Pinguins:
      return "pinguins";
  }
  // Reached only by a value outside the enumerators, such as a bad integer cast to Section; it
  // reads as the section that places nothing.
  return "livre";
}

std::string_view house_kind_name(HouseKind k) {
  switch (k) {
    case HouseKind::Normal:
      return "normal";
    case HouseKind::Smoke:
      return "smoke";
    case HouseKind::Star:
      return "star";
  }
  return "normal";
}

std::string_view obstacle_kind_name(ObstacleKind k) {
  switch (k) {
    case ObstacleKind::Rock:
      return "rock";
    case ObstacleKind::Snowman:
      return "snowman";
    case ObstacleKind::Log:
      return "log";
    case ObstacleKind::Penguin:
      return "penguin";
  }
  return "rock";
}

// Searches through obstacle_kind_name, so both directions share one set of strings. The match is
// exact: "rock" gives Rock, while "Rock" gives nullopt. A new kind must also join the list below,
// or its name will not parse.
std::optional<ObstacleKind> parse_obstacle_kind(std::string_view s) {
  for (auto k :
       {ObstacleKind::Rock, ObstacleKind::Snowman, ObstacleKind::Log, ObstacleKind::Penguin}) {
    if (obstacle_kind_name(k) == s) return k;
  }
  return std::nullopt;
}

double obstacle_radius(ObstacleKind k) {
  switch (k) {
    case ObstacleKind::Rock:
      return 36.0;
    case ObstacleKind::Snowman:
      return 30.0;
    case ObstacleKind::Log:
      return 26.0;
    case ObstacleKind::Penguin:
      return 22.0;
  }
  // The same value as Rock and as the default of Obstacle::r.
  return 36.0;
}

std::string_view decor_kind_name(DecorKind k) {
  switch (k) {
    case DecorKind::Pine:
      return "pine";
    case DecorKind::Xmas:
      return "xmas";
    case DecorKind::Mound:
      return "mound";
    case DecorKind::Lamp:
      return "lamp";
    case DecorKind::Finish:
      return "finish";
  }
  return "pine";
}

}  // namespace tavro

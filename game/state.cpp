/*
 * Defines the one shared game and stage state, each starting from its member defaults.
 */
#include "state.h"

GameState game;
StageState stage;

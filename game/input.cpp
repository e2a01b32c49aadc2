/*
 * Holds the one input record that UpdateFrame fills and the scenes read.
 */
#include "input.h"

InputState input;

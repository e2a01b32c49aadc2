#include "movement.h"

void UpdatePlayer() {}  // TODO(stage rules)

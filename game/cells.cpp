#include "cells.h"

void RunCellInteractions() {}  // TODO(stage rules)

// The player's movement, one frame at a time.
#pragma once

void UpdatePlayer();

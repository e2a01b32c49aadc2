// The heads-up display and the pause box, the last layer of the stage picture.
#pragma once

void DrawHeadsUpDisplay();

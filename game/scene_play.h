// One frame of stage play (also the title's moving backdrop).
#pragma once

void ScenePlay();

// The title scene and its mode menu.
#pragma once

void SceneTitle();

// The title scene and its mode menu.
#pragma once

extern int titleMenuOpen;

void SceneTitle();
void ResetTitleGlobals();

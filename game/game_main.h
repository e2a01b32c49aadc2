// Start-up and the frame loop.
#pragma once

void InitWindowTitle();
int GameMain(const char* commandLine);

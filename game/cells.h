// The visit of every cell, once per play frame.
#pragma once

void RunCellInteractions();

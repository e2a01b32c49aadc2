#!/bin/bash
# Prints the input that leads from program start into a stage:
#   prefix.sh select N   free play, stage N from the list (1 to 6)
#   prefix.sh game M     a timed game in mode M (0 normal, 1 hard, 2 the third
#                        mode), from the title through the how-to page
# The last line is the confirm that starts the stage; the stage scripts begin
# on the frame after it.
set -eu
what=$1
n=$2
echo "2 -"
echo "1 Z      # open the mode menu"
echo "2 -"
if [ "$what" = select ]; then
  for _ in 1 2 3; do echo "1 Down"; echo "1 -"; done
  echo "1 Z      # free play: the stage list"
  echo "2 -"
  for ((i = 1; i < n; i++)); do echo "1 Down"; echo "1 -"; done
  echo "1 Z      # start the stage"
else
  for ((i = 0; i < n; i++)); do echo "1 Down"; echo "1 -"; done
  echo "1 Z      # choose the mode: the how-to page"
  echo "2 -"
  echo "1 Z      # start"
  echo "1 -      # the game starts on this frame"
fi

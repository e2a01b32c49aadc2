#include "hud.h"

#include "kit/kit.h"
#include "state.h"

namespace {

void DrawClock() {
    if (game.gameMode == kModeFreePlay) {
        // Free play: the stopwatch instead of the clock.
        const int seconds = stage.elapsedFrames / 60;
        DrawTextFormat(11, 11, MakeColor(64, 64, 64), "経過時間:%d", seconds);
        DrawTextFormat(10, 10, MakeColor(255, 255, 0), "経過時間:%d", seconds);
        return;
    }
    const int seconds = stage.timeLeft / 60;
    DrawTextFormat(251, 11, MakeColor(64, 64, 64), "残り時間:%d", seconds);
    // The turn to red is a threshold in frames: 1201 and 1200 both read 20.
    if (stage.timeLeft > 1200) {
        DrawTextFormat(250, 10, MakeColor(255, 255, 0), "残り時間:%d", seconds);
    } else {
        DrawTextFormat(250, 10, MakeColor(255, 0, 0), "残り時間:%d", seconds);
    }
}

void DrawPauseBox() {
    DrawRect(220, 170, 420, 310, MakeColor(0, 0, 0), 1);
    SetTextSize(30);
    SetTextWeight(9);
    DrawTextFormat(280, 180, MakeColor(255, 255, 255), "PAUSE");
    DrawTextFormat(260, 220, MakeColor(255, 255, 255), "つづける");
    DrawTextFormat(275, 250, MakeColor(255, 255, 255), "おわる");
    DrawTextAt(230, 220 + 30 * stage.pauseCursor, "●", MakeColor(255, 255, 255), 0);
}

}   // namespace

void DrawHeadsUpDisplay() {
    // Texts drawn after the stage without a thickness of their own rely on 9.
    SetTextWeight(9);
    if (game.scene != kSceneTitle) {
        SetTextSize(30);
        DrawClock();
        if (stage.timeLeft < 1) {
            SetTextSize(40);
            SetTextWeight(9);
            DrawTextFormat(200, 200, MakeColor(0, 0, 255), "TIME OVER");
        }
    }
    if (stage.pauseState != kPauseOff) DrawPauseBox();
}

#include "player.h"

PlayerRecord Player{};   // zeros until the first title frame resets it

const PlayerRecord playerTemplate = {
    /*state*/ 1,      /*jumpSpeed*/ -20,  /*vy*/ 0,          /*maxRunSpeed*/ 6,
    /*vx*/ 0.0f,      /*runAccel*/ 0.5f,
    /*animFirst*/ 0,  /*animCount*/ 1,
    /*standCount*/ 1, /*runCount*/ 4,     /*jumpCount*/ 1,
    /*standFirst*/ 0, /*runFirst*/ 1,     /*jumpFirst*/ 5,
    /*animFps*/ 0,    /*standFps*/ 1,     /*warpFps*/ 8,     /*jumpFps*/ 20,
    /*facingLeft*/ 0, /*spinAngle*/ 0.0f, /*stateTimer*/ 20,
};

void ResetPlayer() { Player = playerTemplate; }

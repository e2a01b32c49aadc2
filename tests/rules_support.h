// Shared by the stage-rule tests: a headless game over a throwaway data
// folder, fixture maps loaded as the live stage, one frame of the rules as
// the play frame runs them, and counts of the sounds asked for.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/cells.h"
#include "game/draw_stage.h"
#include "game/input.h"
#include "game/media.h"
#include "game/movement.h"
#include "game/player.h"
#include "game/rules_step.h"
#include "game/stage_map.h"
#include "game/state.h"
#include "game/warp.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "tests/support/test_support.h"

namespace rules {

class RulesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (dataDir().empty()) dataDir() = qt::MakeDataDir();
    }

    void SetUp() override {
        ASSERT_EQ(qt::StartHeadlessGame(dataDir()), 1);
        ResetPlayer();
        KitClearAudioEvents();
    }

    void TearDown() override { qt::StopHeadlessGame(); }

    static std::string& dataDir() {
        static std::string dir;
        return dir;
    }

    // Writes the bytes as a map file of the data folder and reads it.
    static int LoadBytes(const std::string& bytes, const std::string& name = "test.txt") {
        qt::WriteFile(dataDir() + "/mapdata/" + name, bytes);
        return LoadStageMap(("mapdata\\" + name).c_str());
    }

    // A fixture map as the live stage, scanned and refreshed.
    static void UseMap(const qt::FixtureMap& map, ScanVariant variant = ScanVariant::Retry) {
        ASSERT_EQ(LoadBytes(map.Text()), 1);
        ScanStageCells(variant);
        RefreshCellGrid();
    }

    // The player at a point, in a state, with the record otherwise fresh.
    static void Place(float x, float y, int state = 1, std::uint8_t grounded = 0) {
        ResetPlayer();
        stage.playerX = x;
        stage.playerY = y;
        Player.state = state;
        stage.onGround = grounded;
    }

    // Stands the player on the top of a full cell of the given row.
    static void StandOnRow(float x, int groundRow) { Place(x, 32.0f * groundRow - 32.0f, 0, 1); }

    // The rules' share of one play frame, as the play frame runs it.
    static void Frame() { StepRules(true); }

    static void Frames(int count) {
        for (int i = 0; i < count; ++i) Frame();
    }

    // Sets the visit's current cell, as the visit does before a direct call.
    static void AtCell(int column, int row) {
        stage.cellColumn = column;
        stage.cellRow = row;
    }

    static char Cell(int column, int row) { return static_cast<char>(grid.stageMap[CellIndex(column, row)]); }

    static void SetCell(int column, int row, unsigned char cell) {
        grid.stageMap[CellIndex(column, row)] = cell;
    }

    // How often the sound of a slot was asked to play since the last clear.
    static int Plays(int slot) {
        int count = 0;
        for (const KitAudioEvent& event : KitAudioEvents()) {
            if (event.kind != KitAudioEvent::PlaySound) continue;
            if (event.path == soundPaths[slot] ||
                (media.soundSlot[slot] > 0 && event.handle == media.soundSlot[slot])) {
                ++count;
            }
        }
        return count;
    }

    static int LiveParticles() {
        int count = 0;
        for (int timer : stage.particleTimer) count += timer != 0 ? 1 : 0;
        return count;
    }

    static void ReleaseAll() {
        input.jumpHeld = input.backHeld = input.rightHeld = input.leftHeld = input.upHeld = input.downHeld =
            0;
        input.jumpLatch = input.upLatch = input.downLatch = input.rightLatch = input.leftLatch = 0;
    }
};

}   // namespace rules

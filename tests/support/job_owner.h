// The fixture of tests that start background jobs: a frame for the jobs to post their
// deliveries to. It goes after each test, and what is still queued for it runs then, so
// nothing a test started reaches the next one.
#pragma once

#include "support/gui_test.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

namespace tsl::test {

class JobOwnerTest : public ::testing::Test {
 protected:
  void SetUp() override { owner = new wxFrame(nullptr, wxID_ANY, "owner"); }
  void TearDown() override {
    owner->Destroy();
    pumpEvents();
  }

  wxFrame* owner = nullptr;
};

}  // namespace tsl::test

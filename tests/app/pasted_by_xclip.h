// Another program's paste of what the program under test copied: xclip reads the clipboard or
// the primary selection, as a user's other programs do.
#pragma once

#include "app/gui_thread_meter.h"
#include "app/real_program.h"
#include "support/selection_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace tsl::test {

// Another program pastes text, exactly, from the clipboard and from the primary selection alike,
// each paste costing the program's GUI thread at most cpuBound seconds.
inline void expectPastedFromBothSelections(const Program& program, const std::string& text,
                                           const std::string& where, double cpuBound) {
  for (const char* which : {"clipboard", "primary"}) {
    const GuiThreadMeter pasting(program);
    std::string got;
    // Not EXPECT_EQ: megabytes would fill the output.
    EXPECT_TRUE(
        pollFor([&] { return (got = pastedByXclip(which)) == text; }, std::chrono::seconds(60)))
        << where << ": the " << which << " holds " << got.size() << " bytes of " << text.size()
        << ", from " << got.substr(0, 40) << " to "
        << got.substr(got.size() - std::min<std::size_t>(got.size(), 40));
    EXPECT_TRUE(guiThreadWithin(pasting, where + ", pasted from the " + which, cpuBound));
  }
}

}  // namespace tsl::test

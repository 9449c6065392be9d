// Precompiled headers for every library and test program: the toolkit, {fmt}, and the standard
// library pieces most sources use. Only widely used, stable headers belong here; each change
// rebuilds everything.
#pragma once
#include <wx/wx.h>
#include <wx/dcbuffer.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

// Precompiled headers for the libraries below the windows: the toolkit's base library, {fmt}
// and the standard library pieces most sources use. No windows header may come in here: its
// inline code would tie these libraries to the windows library (see wx_pch.h for the rest).
#pragma once
#include <wx/event.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/string.h>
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

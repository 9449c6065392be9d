// Precompiled toolkit headers shared by the libraries that draw windows.
#pragma once
#include <wx/wx.h>
#include <wx/dcbuffer.h>
#include <fmt/format.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The libraries' precompiled headers plus the test framework; precompiled once per test folder.
#pragma once
#include "pch/wx_pch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

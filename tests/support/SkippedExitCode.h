// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A test program that cannot do its work in this environment exits with this code, and CTest
// reports it as skipped (SKIP_RETURN_CODE): a Qt Test program whose functions only skip exits 0
// and would be reported as passed.
constexpr int SkippedExitCode = 77;

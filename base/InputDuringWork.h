// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

// What becomes of an input event that arrives while long work runs beside the window: delivered
// once the work has ended, dropped, cancelling the work, or cancelling it and then delivered.
enum class InputDuringWork { DeliverAfter, Drop, Cancel, CancelThenDeliver };

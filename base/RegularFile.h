// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

class QFile;

// Opens a picture file for reading. Only a regular file is opened: a FIFO or a device is refused
// at once, since opening a FIFO waits for a writer and reading a device may never end (a stalled
// network share looks the same), and a directory holds no picture. Errors are QuilloError
// exceptions with the reason alone.
void openRegularFile(QFile& file);

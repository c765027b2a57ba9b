// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class FileNameRules {
public:
    // Replaces the extension of `name` (from its last dot, unless a path delimiter follows that
    // dot) with `extension`, or appends `extension` when the name has none. "\", ":" and "/" all
    // count as delimiters, so the dot of a folder such as /home/me/my.pics/cat is no extension.
    static QString withExtension(const QString& name, const QString& extension);
};

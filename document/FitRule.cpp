// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/FitRule.h"

// Fits the longer side to the client first and, if the other side then overflows, refits by that
// one. Proportional without stretch only shrinks: a picture that already fits keeps its size.
QRect FitRule::pictureRect(QSize picture, QSize client, bool stretch, bool proportional) {
    int w = picture.width();
    int h = picture.height();
    const int cw = client.width();
    const int ch = client.height();
    if (stretch || (proportional && (w > cw || h > ch))) {
        if (proportional && w > 0 && h > 0) {
            const double aspect = double(w) / double(h);
            if (w > h) {
                w = cw;
                h = int(cw / aspect);
                // A 400x200 picture in a 200x50 client gets h = 100, too tall, so it becomes
                // 100x50.
                if (h > ch) {
                    h = ch;
                    w = int(ch * aspect);
                }
            } else {
                h = ch;
                w = int(ch * aspect);
                if (w > cw) {
                    w = cw;
                    h = int(cw / aspect);
                }
            }
        } else {
            w = cw;
            h = ch;
        }
    }
    return {0, 0, w, h};
}

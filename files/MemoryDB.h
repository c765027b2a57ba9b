#pragma once

#include <QObject>

// The in-memory file list: every open and save of this run, newest first. It lives only while
// the program runs.
class MemoryDB : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void Open() { mActive = true; }
    void Close() { mActive = false; }
    bool Active() const { return mActive; }

private:
    bool mActive = false;
};

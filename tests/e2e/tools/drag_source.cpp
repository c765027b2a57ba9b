// SPDX-License-Identifier: GPL-3.0-or-later
// e2e_drag_source FILE: a small window at the screen's top-left corner that starts a drag of
// FILE's address when pressed, as a file manager does, and prints the drop's action. It keeps
// running afterwards: the target reads the dragged data from it after the drop. On the way it
// prints when the drag has started and each action the target under the pointer would take, so
// that a script moves only a started drag and lets go only over a target that takes it.
#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cstdio>

class DragSource : public QWidget {
public:
    explicit DragSource(QString path) : m_path(std::move(path)) {
        setWindowTitle(QStringLiteral("drag source"));
        setGeometry(0, 0, 120, 80);
    }

protected:
    void mousePressEvent(QMouseEvent*) override {
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(QFileInfo(m_path).absoluteFilePath())});
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        connect(drag, &QDrag::actionChanged, this, [](Qt::DropAction action) {
            std::printf("target action %d\n", int(action));
            std::fflush(stdout);
        });
        // Runs in the drag's own loop, once the drag has taken the pointer.
        QTimer::singleShot(0, this, [] {
            std::printf("drag started\n");
            std::fflush(stdout);
        });
        const Qt::DropAction done = drag->exec(Qt::CopyAction | Qt::MoveAction);
        std::printf("drop action %d\n", int(done));
        std::fflush(stdout);
    }

private:
    QString m_path;
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (app.arguments().size() != 2) {
        std::fprintf(stderr, "usage: e2e_drag_source FILE\n");
        return 2;
    }
    DragSource source(app.arguments().at(1));
    source.show();
    return app.exec();
}

#pragma once

#include <QLabel>

// The last-file link: a label showing a file path that acts when clicked (or when Enter or
// Space is pressed while it has the focus).
class LinkLabel final : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinkLabel)

public:
    explicit LinkLabel(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// What the error box says for the result code of opening a file with its associated
// application; empty when there is nothing to say (the file was opened).
QString openResultText(int code);

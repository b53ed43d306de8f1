#pragma once

#include <QLabel>

// The last-file link: a label showing a file path that acts when clicked (or when Enter or
// Space is pressed while it has the focus). The path is shown with the system's own separators
// (backslashes on Windows), as every other path the user reads. Tab stops on it while it shows a path, and a
// dotted frame shows it has the focus. Screen readers meet it as a link named by its caption and the path,
// with the path as its value; empty while there is no path.
class LinkLabel final : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinkLabel)

public:
    explicit LinkLabel(QWidget* parent = nullptr);

    // The caption shown beside the link, which its accessible name starts with.
    void setCaption(const QString& caption) { m_caption = caption; }
    QString caption() const { return m_caption; }
    // Shows the path and tells assistive technology that the name changed.
    void setPath(const QString& path);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_caption;
};

// What the error box says for the result code of opening a file with its associated
// application; empty when there is nothing to say (the file was opened).
QString openResultText(int code);

#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QMenu;

// The program's icon in the desktop's status area, with its menu.
class StatusItem : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // One of "Icon", "IconLoading", "IconRecording", "IconWorking", "IconComplete".
    virtual void setIcon(const QString& name) = 0;
    virtual QString icon() const = 0;
    // With a menu every click opens it; without one clicks are reported instead.
    virtual void setMenu(QMenu* menu) = 0;
    virtual void popUpMenu(QMenu* menu) = 0;
    // A short hint beside the icon.
    virtual void showMessage(const QString& title, const QString& text) = 0;

signals:
    void leftClicked();
    void rightClicked();
};

// QSystemTrayIcon behind the interface.
class TrayStatusItem final : public StatusItem {
    Q_OBJECT
public:
    explicit TrayStatusItem(QObject* parent = nullptr);
    void setIcon(const QString& name) override;
    QString icon() const override { return icon_; }
    void setMenu(QMenu* menu) override;
    void popUpMenu(QMenu* menu) override;
    void showMessage(const QString& title, const QString& text) override;

private:
    class QSystemTrayIcon* tray_;
    QMenu* menu_ = nullptr;
    QString icon_;
};

// Records what the application shows, for tests.
class FakeStatusItem final : public StatusItem {
    Q_OBJECT
public:
    using StatusItem::StatusItem;
    void setIcon(const QString& name) override { icon_ = name; }
    QString icon() const override { return icon_; }
    void setMenu(QMenu* menu) override { menu_ = menu; }
    void popUpMenu(QMenu* menu) override { poppedUp_ = menu; }
    void showMessage(const QString& title, const QString& text) override { messages_.append(title + ": " + text); }
    QMenu* menu() const { return menu_; }
    const QStringList& messages() const { return messages_; }
    QMenu* poppedUp() const { return poppedUp_; }

private:
    QString icon_;
    QMenu* menu_ = nullptr;
    QMenu* poppedUp_ = nullptr;
    QStringList messages_;
};

// The status icons, drawn from the program's own SVG shapes.
QIcon statusIconImage(const QString& name);

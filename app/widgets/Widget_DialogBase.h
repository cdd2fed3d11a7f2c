#pragma once

#include <QObject>
#include <QPoint>
#include <QString>
#include <QWidget>

/** The result a dialog content hands to its frame; the frame's exec() returns the same integer. */
enum ResultType : int
{
    ResultClosed = -1,   ///< closed or cancelled
    ResultConfirmed = 0, ///< confirmed without a result object
    ResultAccepted = 1,  ///< accepted; the frame keeps the object that came with the request
};
Q_DECLARE_METATYPE(ResultType)

/** Base of every dialog content shown in a Dialog_Base. The content never closes itself: it asks its frame
 *  to end by doneRequest(). GUI thread only. */
class Widget_DialogBase : public QWidget
{
    Q_OBJECT
public:
    explicit Widget_DialogBase(QWidget *parent = nullptr);
    /** contextObject: an object the derived content works on; the base never reads it. Not owned. */
    Widget_DialogBase(QObject *contextObject, QWidget *parent);

    /** The stored-password form of text (app/settings' cipher): empty when the cipher cannot hold it. */
    static QString MEncrypt(const QString &text);
    /** The text back from its stored-password form; empty when it cannot be read. */
    static QString MDecrypt(const QString &protectedText);

    QObject *contextObject() const { return m_contextObject; }

public slots:
    virtual void closeResponse();

signals:
    /** Asks the frame to end with r; with ResultAccepted the frame keeps result. */
    void doneRequest(ResultType r, QObject *result);
    void doneClose(bool flag);
    void moveMainWindowRequest(QPoint point);
    void setCloseBtnEnable(bool enabled);

protected:
    /** Paints the background through the style, so that style sheets can colour contents. */
    void paintEvent(QPaintEvent *event) override;

private:
    QObject *m_contextObject = nullptr;
};

#pragma once

#include <QObject>

/** Whether video may be decoded on the graphics processor: never, in this client. */
class kxGpuDec : public QObject
{
    Q_OBJECT
public:
    explicit kxGpuDec(QObject *parent = nullptr);
    static bool isSupportGpuDec();
};

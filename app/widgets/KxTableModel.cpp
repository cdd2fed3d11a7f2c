/*
 * Passes parent on to Qt; hoverRow keeps its -1 default.
 */
#include "KxTableModel.h"

KxTableModel::KxTableModel(QObject *parent) : QAbstractTableModel(parent) {}

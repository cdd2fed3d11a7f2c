#include "PreviewViewScreenList.h"

PreviewViewScreenList::PreviewViewScreenList(QWidget *parent) : QListWidget(parent) {}

PreviewViewScreenList::~PreviewViewScreenList() = default;

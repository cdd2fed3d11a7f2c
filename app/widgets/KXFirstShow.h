#pragma once

class QWidget;

/** For a widget that makes its content in its first showEvent: shows the direct children made there, as Qt
 *  shows those of a widget shown after they were made (children hidden on purpose and child windows stay as
 *  they are), with the layout worked out first, so the first paint has them. GUI thread. */
void kxShowChildrenMadeOnShow(QWidget *widget);

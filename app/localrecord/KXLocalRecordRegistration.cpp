#include "KXLocalRecordRegistration.h"

#include "KXLocalRecordFileInfosMng.h"
#include "shell/KXExtensionTable.h"

void registerLocalRecord(KXExtensionTable &table)
{
    table.registerService(
        {QString::fromLatin1(kxServiceName(static_cast<KXLocalRecordFileInfosMng *>(nullptr))),
         [](QObject *registry) { return new KXLocalRecordFileInfosMng(registry); }});
}

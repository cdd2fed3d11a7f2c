/*
 * Gives the extension table two entries: a factory that creates the face service under the
 * registry object it is passed, and a pair of callbacks that stop the face disk worker and tell
 * whether it still runs.
 */
#include "KXFaceRegistration.h"

#include "DiskThreadWrap.h"
#include "FaceOperateObj.h"
#include "shell/KXExtensionTable.h"

void registerFace(KXExtensionTable &table)
{
    table.registerService({QStringLiteral("kx_faceOperateObj"),
                           [](QObject *registry) { return new FaceOperateObj(registry); }});
    table.registerWorker({QStringLiteral("face files"),
                          [] {
                              if (DiskThreadWrap *disk = DiskThreadWrap::getDkWrap())
                                  disk->stopDiskWork();
                          },
                          [] {
                              DiskThreadWrap *disk = DiskThreadWrap::getDkWrap();
                              return disk && disk->isThreadWork();
                          }});
}

// Abstract base of every play instance: the operations the player API forwards to, in slot
// order, each with the answer an instance gives when its kind does not take it.
#pragma once
#include "kxplay.h"

#include <cstdint>

namespace kxplay {

class CPlayInstance
{
public:
    using MessageCallback = KXPlayMessageCallback;
    using CaptureBufCallback = KXPlayCaptureBufCallback;
    using CapturePictureCallback = KXPlayCapturePictureCallback;
    using DualTalkCallback = KXPlayDualTalkCallback;
    using AudioLevelCallback = KXPlayAudioLevelCallback;
    using DrawFun = KXPlayDrawFun;
    using BeforeRenderCallback = KXPlayBeforeRenderCallback;
    using SdkwrapperDrawCallback = KXPlaySdkwrapperDrawCallback;
    using ConvertCallback = KXPlayConvertCallback;

    CPlayInstance() = default;
    CPlayInstance(const CPlayInstance &) = delete;
    CPlayInstance &operator=(const CPlayInstance &) = delete;
    virtual ~CPlayInstance();

    /** The kind number of KXPlayCreatePlayInstance; -1 until a derived constructor sets it. */
    int instanceKind() const { return kind; }

    virtual int SetNetPlayBufNum(int n);
    virtual int SetPlayWnd(void *window);
    virtual int StartPlay();
    virtual int StopPlay();
    /** frame NULL with size 0 marks the end of the stream. */
    virtual int InputNetFrame(__KX_FRAME_S__ *frame, int size);
    virtual int SetCushionRange(signed char on, int ms);
    virtual int SetCallbackMessage(void *target, unsigned message, void *user);
    virtual int SetCallbackMessageEx(MessageCallback callback, void *user);
    virtual int SetCrossDayCallbackMessageEx(MessageCallback callback, void *user);
    virtual int SetPlayMode(int mode, int value);
    virtual int GetPlayMode();
    virtual int GetPlayPicSize(int *width, int *height);
    virtual int CapturePicture(const char *path);
    virtual int CapturePictureBuf(CaptureBufCallback callback, void *user, int value);
    virtual uint64_t GetCurPlayedTime();
    virtual int SetCurPlayedTime(uint64_t time);
    virtual int SetCurPlayedTimeEx(uint64_t time);
    /** Reached by no export. */
    virtual void Reserved19();
    virtual int OpenSound();
    virtual int CloseSound();
    virtual int SetPlayVolume_s(int volume);
    virtual int GetPlayVolume_s();
    virtual int SetMute_s(bool mute);
    /** The result byte: 1 muted, 0 not muted, -1 not taken (a bool cannot hold the default). */
    virtual signed char GetMute_s();
    virtual int OpenPlayFile(const char *path, const char *second);
    /** Entries of the older layout (KXPlayOldFileListEntry), handed on as a list of the newer one. */
    virtual int OpenPlayFileList(const char *list, unsigned long count);
    virtual int OpenPlayFileList(const KXPlayNewOpenPlayFileListExParam *param);
    virtual int ClosePlayFile();
    virtual int GetPlayFileTimeRange(uint64_t &begin, uint64_t &end);
    virtual int StartDualTalk(AudioTalkConfig_t *config);
    virtual int StopDualTalk();
    virtual int RegisterSetDualCallback(DualTalkCallback callback, void *user);
    /** member is a live instance (the API layer checks the handle). */
    virtual int AddSyncPlayInstance(CPlayInstance *member);
    virtual int DelSyncPlayInstance(CPlayInstance *member);
    virtual int SetOsdString(int index, const __osd_info_t &info);
    virtual int RemoveOsdstring(int index);
    virtual int GetAllOsdstring(__osd_info_t *infos, bool *valid);
    virtual int RegisterDrawFun(DrawFun callback, void *user, void *third);
    virtual int AdjustViewArea(int left, int right, int top, int bottom);
    /** Reached by no export. */
    virtual int Reserved41();
    virtual int RenderActualProportion(int mode);
    /** Reached by no export. */
    virtual int Reserved43();
    /** Reached by no export. */
    virtual int Reserved44();
    virtual int StartlocalrecordFile(KXFILE_INFO *info);
    virtual int StartlocalrecordFileEx(KXFILE_INFO_EX *info);
    virtual int CreatePicbylocalFile(const KXFILE_INFOEx *info);
    virtual int StopLocalRecord(uint64_t &begin, uint64_t &end);
    virtual int SwitchRecordFile(const char *path, int value);
    /** Taken by no kind. */
    virtual int GetPosImage(int a, int b, int c);
    virtual int PlayConvertFileStart(const char *source, const char *target, void *user,
                                     ConvertCallback callback);
    virtual int PlayConvertFileStop();
    virtual int SetCapturePictureCallback(CapturePictureCallback callback, void *user, int value);
    virtual int GetFrameRate(bool recent);
    virtual int GetBitRate(bool recent);
    virtual int GetPictureCounts(KXPlayPictureCounts &counts);
    virtual int FishSetMode(kxFISHEYE_COMB_TYPE_E mode);
    virtual int FishControl(_FISH_CONTROL_REQ_S_ *request);
    virtual int ClearFrameBuffer();
    virtual int ClearTime();
    virtual int RegisterBeforeRenderCallback(BeforeRenderCallback callback, void *user);
    /** Taken by no kind. */
    virtual int WindowInZoomStatus();
    virtual int GetKeyFrameCount();
    virtual int SeekByKeyFrameIndex(int index);
    virtual int RegisterSdkwrapperDrawCallback(SdkwrapperDrawCallback callback, void *user);
    virtual int UploadPictureFromMemory(const char *data, int length);
    virtual int DeletePicture(int picture);
    virtual int SetColor(const kx_color *color);
    virtual int DrawLine(const kx_rect *rects, int count);
    virtual int DrawRect(const kx_rect *rects, int count);
    virtual int DrawSolidRect(const kx_rect *rects, int count, float alpha);
    virtual int DrawHollowCircle(const kx_rect *rects, int count);
    virtual int DrawText(const char *text, const kx_rect *rect);
    virtual int DrawPicture(int picture, const kx_rect *rect, float alpha);
    virtual int RegisterPictureCallback(const PictureCallbackParam *param);
    virtual int SetZoomCallback(const KXPlayZoomCallbackParam *param);
    virtual int RegisterSetAudioDbCallback(AudioLevelCallback callback, void *user);

protected:
    /** Set by each derived constructor to its kind number. */
    int kind = -1;
};

} // namespace kxplay

// The qt_* functions as rows: routing group, name, result type, parameters, and the arguments passed on.
// A later device layer adds its rows here; the dispatch, the vendor-3 entry table and the list of
// functions are all made from these rows.
//   X(group, name, result, (parameters after the vendor), (arguments))
#pragma once

// Feeds each row to the macro X, so one list yields declarations, definitions, vendor-3 entries
// and the name table, which cannot drift apart. Parameters and arguments are parenthesised so that
// their commas do not split the macro argument, and must agree in order and number. The group
// letter decides who is served and what others get. Outside group B, a row's name must also exist
// as a kx_ function taking these arguments. Notes between rows need the block form: a line comment
// would swallow the continued lines after it. Row order is the order functionRows reports.
#define KX_DEVICESDK_ROWS(X)                                                                                 \
    X(A, create_device, kx_device_handle, (), ())                                                            \
    X(A, destroy_device, int, (kx_device_handle device), (device))                                           \
    X(A, device_login_ex, int, (const device_login_param *param), (param))                                   \
    X(A, device_logout, int, (kx_device_handle device), (device))                                            \
    X(A, get_login_rsp, int, (kx_device_handle device, char *buffer, int buffer_size),                       \
      (device, buffer, buffer_size))                                                                         \
    X(A, get_device_type, int, (kx_device_handle device), (device))                                          \
    X(A, get_channel_number, int, (kx_device_handle device), (device))                                       \
    X(A, get_analogy_channel_number, int, (kx_device_handle device), (device))                               \
    X(F, send_simple_command, int, (kx_device_handle device, const simple_command_param *param),             \
      (device, param))                                                                                       \
    X(H, sdk_wrapper_init, int, (const char *json), (json))                                                  \
    X(H, sdk_wrapper_uninit, int, (const char *json), (json))                                                \
    X(H, init_log, int, (const char *json), (json))                                                          \
    X(H, init_log_ex, int, (const init_log_ex_param *param), (param))                                        \
    X(H, destroy_p2p_resource_enter_background, int, (), ())                                                 \
    X(H, reset_connection, int, (kx_device_handle device), (device))                                         \
    X(H, cms_register_callback, int, (kx_device_handle device, const cms_register_callback_param *param),    \
      (device, param))                                                                                       \
    X(I, has_authority, int, (kx_device_handle device, const char *json), (device, json))                    \
    X(I, has_ability, int, (kx_device_handle device, const char *json), (device, json))                      \
    /* requests */                                                                                           \
    X(H, query_param, int, (kx_device_handle device, const char *request, char *answer, int answer_size),    \
      (device, request, answer, answer_size))                                                                \
    X(H, set_param, int, (kx_device_handle device, const char *request, const char *data),                   \
      (device, request, data))                                                                               \
    X(I, start_async_query_json, void *, (kx_device_handle device, const async_query_json_param *param),     \
      (device, param))                                                                                       \
    X(I, start_async_set_json, void *, (kx_device_handle device, const async_set_json_param *param),         \
      (device, param))                                                                                       \
    X(H, stop_async_json, int, (kx_device_handle device, void *request), (device, request))                  \
    X(H, remote_test, int,                                                                                   \
      (kx_device_handle device, uint32_t test, const char *json, kx_web_message_callback callback, void *user), \
      (device, test, json, callback, user))                                                                  \
    X(A, ptz_control, int, (kx_device_handle device, const char *json), (device, json))                      \
    X(E, capture_picture_from_device, int, (kx_device_handle device, const char *json), (device, json))       \
    X(A, search_device, int, (const char *json, kx_json_callback callback, void *user), (json, callback, user)) \
    X(B, search_device_stop, int, (), ())                                                                    \
    X(H, modify_device, int, (const char *json), (json))                                                     \
    X(I, start_upgrade, kx_session_handle,                                                                   \
      (kx_device_handle device, const char *json, kx_upgrade_callback callback, void *user),                 \
      (device, json, callback, user))                                                                        \
    X(H, stop_upgrade, int, (kx_session_handle session), (session))                                                  \
    X(I, start_human_face_alarm_report, kx_session_handle, (const human_face_alarm_report_param *param), (param)) \
    X(I, start_human_face_param, kx_session_handle, (const human_face_param *param), (param))                \
    X(H, send_human_face_param, int, (kx_session_handle session, const char *json, int length),              \
      (session, json, length))                                                                               \
    X(H, stop_human_face_alarm_report, int, (kx_session_handle session), (session))                          \
    X(H, stop_human_face_param, int, (kx_session_handle session), (session))                                  \
    X(I, start_talk_to_device, kx_session_handle,                                                           \
      (kx_device_handle device, const char *json, kx_status_callback status, void *user),                    \
      (device, json, status, user))                                                                          \
    X(I, start_talk_to_channel, kx_session_handle,                                                          \
      (kx_device_handle device, const char *json, kx_status_callback status, void *user),                    \
      (device, json, status, user))                                                                          \
    X(H, stop_talk, int, (kx_session_handle session), (session))                                              \
    /* streams */                                                                                            \
    X(A, start_preview, kx_session_handle, (const _preview_param_ *param), (param))                          \
    X(A, stop_preview, int, (kx_session_handle session), (session))                                          \
    X(A, open_sound, int, (kx_session_handle session), (session))                                            \
    X(A, close_sound, int, (kx_session_handle session), (session))                                           \
    X(A, set_volume, int, (kx_session_handle session, int volume), (session, volume))                        \
    X(A, start_record, int, (kx_session_handle session, const char *json), (session, json))                  \
    X(A, capture_picture, int, (kx_session_handle session, const char *json), (session, json))               \
    X(A, switch_stream_type, int, (kx_session_handle session, const char *json), (session, json))            \
    X(C, search_record_by_month, kx_session_handle,                                                          \
      (kx_device_handle device, const char *json, kx_search_callback callback, void *user),                  \
      (device, json, callback, user))                                                                        \
    X(C, search_record_by_day, kx_session_handle,                                                            \
      (kx_device_handle device, const char *json, kx_search_callback callback, void *user),                  \
      (device, json, callback, user))                                                                        \
    X(C, stop_search_record, int, (kx_session_handle session), (session))                                    \
    X(C, start_download_by_file, kx_session_handle,                                                          \
      (kx_device_handle device, const char *json, kx_status_callback callback, void *user),                  \
      (device, json, callback, user))                                                                        \
    X(C, start_download_by_time, kx_session_handle,                                                          \
      (kx_device_handle device, const char *json, kx_status_callback callback, void *user),                  \
      (device, json, callback, user))                                                                        \
    X(C, stop_download, int, (kx_session_handle session), (session))                                         \
    X(C, start_remote_playback, kx_session_handle, (const remote_playback_param *param), (param))            \
    X(C, stop_playback, int, (kx_session_handle session), (session))                                         \
    X(C, start_local_playback, kx_session_handle, (const _local_playback_param_ *param), (param))            \
    X(C, get_volume, int, (kx_session_handle session), (session))                                            \
    X(C, seek_by_time, int, (kx_session_handle session, const char *time), (session, time))                  \
    X(C, set_play_mode, int, (kx_session_handle session, const char *json), (session, json))                 \
    X(D, get_file_time, int, (const char *file_name, char *buffer, int buffer_size),                         \
      (file_name, buffer, buffer_size))                                                                      \
    X(D, get_current_time, int, (kx_session_handle session, char *buffer, int buffer_size),                  \
      (session, buffer, buffer_size))                                                                        \
    X(E, set_color, int, (kx_session_handle session, const kx_color *color), (session, color))               \
    X(E, draw_rect, int, (kx_session_handle session, const kx_rect *rects, int count), (session, rects, count)) \
    X(E, adjust_render_frame_rect, int, (kx_session_handle session, const kx_rect *rect), (session, rect))   \
    X(G, get_current_time_millisecond, uint64_t, (kx_session_handle session), (session))                     \
    X(H, get_picture_counts, int, (kx_session_handle session, KXPlayPictureCounts *counts), (session, counts)) \
    X(H, set_mute_on, int, (kx_session_handle session), (session))                                          \
    X(H, set_mute_off, int, (kx_session_handle session), (session))                                          \
    X(H, capture_picture_to_buf, int, (kx_session_handle session, const capture_picture_buf_param *param),   \
      (session, param))                                                                                      \
    X(H, get_file_key_frame_count, int, (const char *file_name), (file_name))                                \
    X(H, seek_by_key_frame_index, int, (kx_session_handle session, int index), (session, index))             \
    X(H, set_video_proportion, int, (kx_session_handle session, const char *json), (session, json))          \
    X(H, set_fishsye_mode, int, (kx_session_handle session, kxFISHEYE_COMB_TYPE_E mode), (session, mode))    \
    X(H, fisheye_mouse_control, int, (kx_session_handle session, const char *json), (session, json))         \
    X(H, fisheye_ptz_control, int, (kx_session_handle session, const char *json), (session, json))           \
    X(H, draw_line, int, (kx_session_handle session, const kx_rect *rects, int count), (session, rects, count)) \
    X(H, draw_solid_rect, int, (kx_session_handle session, const kx_rect *rects, int count, float alpha),    \
      (session, rects, count, alpha))                                                                        \
    X(H, draw_hollow_circle, int, (kx_session_handle session, const kx_rect *rects, int count),              \
      (session, rects, count))                                                                               \
    X(H, draw_text, int, (kx_session_handle session, const char *text, const kx_rect *rect),                 \
      (session, text, rect))                                                                                 \
    X(H, delete_picture, int, (kx_session_handle session, int picture), (session, picture))                  \
    X(H, draw_picture, int, (kx_session_handle session, int picture, const kx_rect *rect, float alpha),      \
      (session, picture, rect, alpha))                                                                       \
    X(H, get_frame_width_and_height, int, (kx_session_handle session, int *width, int *height),              \
      (session, width, height))                                                                              \
    X(H, manual_switch_record, int, (kx_session_handle session, const char *json), (session, json))          \
    X(H, stop_convert_file, int, (kx_session_handle session), (session))                                     \
    X(I, start_convert_file, kx_session_handle, (const char *json, kx_json_callback callback, void *user),   \
      (json, callback, user))                                                                                \
    X(H, input_local_playback_time, int, (kx_session_handle session, unsigned long long time), (session, time)) \
    X(H, stop_local_playback_thumbnails, int, (kx_session_handle session), (session))                        \
    X(I, start_local_playback_thumbnails, kx_session_handle,                                                 \
      (const char *json, kx_thumbnail_callback callback, void *user), (json, callback, user))                \
    X(I, start_sync_playback, kx_session_handle, (const sync_playback_param *param), (param))                 \
    X(I, window_in_zoom_status, int, (kx_session_handle session), (session))                                 \
    X(I, upload_picture_from_memory, int, (kx_session_handle session, const char *png, int length),          \
      (session, png, length))                                                                                \
    /* decoded frames */                                                                                     \
    X(I, get_decoded_frame, void *, (kx_session_handle session, bool *valid), (session, valid))             \
    /* thumbnails of device records */                                                                       \
    X(I, start_playback_thumbnails, kx_session_handle,                                                       \
      (kx_device_handle device, const char *json, kx_json_callback callback, void *user),                    \
      (device, json, callback, user))                                                                        \
    X(H, stop_playback_thumbnails, int, (kx_session_handle session), (session))

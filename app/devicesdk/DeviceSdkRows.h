// The qt_* functions as rows: routing group, name, result type, parameters, and the arguments passed on.
// A later device layer adds its rows here; the dispatch, the vendor-3 entry table and the list of
// functions are all made from these rows.
//   X(group, name, result, (parameters after the vendor), (arguments))
#pragma once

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
    X(H, stop_talk, int, (kx_session_handle session), (session))

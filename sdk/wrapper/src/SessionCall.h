// How the stream exports reach a session: an exception never leaves an export, a dead handle gets the
// export's answer for a null session.
#pragma once
#include "CallTrace.h"
#include "base_instance.h"

#include <kxcommon/Guarded.h>

#include <utility>

namespace kxwrap {

template <typename R, typename F> R guardedCall(const char *where, R failure, F &&body) noexcept
{
    return kxcommon::guarded(&logFailure, where, failure, std::forward<F>(body));
}

template <typename R, typename F> R onSession(const char *where, kx_session_handle handle, R nullAnswer, F &&body)
{
    return guardedCall(where, nullAnswer, [&]() -> R {
        std::shared_ptr<base_instance> session = findSession(handle);
        return session ? body(*session) : nullAnswer;
    });
}

/** As onSession, for the calls on the play instance: noPlay when the session has none. */
template <typename R, typename F>
R onPlay(const char *where, kx_session_handle handle, R nullAnswer, R noPlay, F &&body)
{
    return onSession(where, handle, nullAnswer, [&](base_instance &session) -> R {
        KXPlayHandle play = session.play();
        return play ? body(play) : noPlay;
    });
}

} // namespace kxwrap

#pragma once

#include <QPoint>

#include <functional>

class KXExtensionTable;
class KXUser;
class KXUserRights;
class QObject;
class QWidget;

/** The lock bar of a window's header. make wires onUnlock to the bar's correct-password signal and
 *  onMove to its drag deltas. */
struct KXLockBarMaker
{
    std::function<QWidget *(QWidget *parent, std::function<void()> onUnlock,
                            std::function<void(QPoint delta)> onMove)>
        make;
    std::function<void(QWidget *bar)> clearPwd;
    std::function<void(QWidget *bar)> showPicOnly;
    /** Whether there is a password to unlock with now (a lock without one could never be left); unset:
     *  always. */
    std::function<bool()> available;
    /** Asks for the unlocking password before a locked client closes from its window (window parents the
     *  question); true once it was given. Unset: a locked client does not close from its window. */
    std::function<bool(QWidget *window)> confirmClose;
};

/** The login form that switching user opens (a dialog content that ends its frame with 1 after a
 *  successful login), and how to put the focus on its default field. */
struct KXLoginDialogMaker
{
    std::function<QWidget *()> make;
    std::function<void(QWidget *form)> setDefaultFouce;
};

/** Connects callback to the account model's "current account changed" signal, with context as the
 *  connection's context object. */
using KXUserChangeConnector = std::function<void(QObject *context, std::function<void()> callback)>;

/** Makes the rights object of an account (owned by the caller). */
using KXRightsMaker = std::function<KXUserRights *(KXUser *account)>;

/** What the shell takes from the users subsystem; an unset member is absent (no lock, no switch-user
 *  login, no account change to follow, no rights object). */
struct KXUsersHooks
{
    KXLockBarMaker lockBar;
    KXLoginDialogMaker loginDialog;
    KXUserChangeConnector userChange;
    KXRightsMaker rightsMaker;
};

/** Registers the users subsystem: the accounts (KXUsersRegistration.h), the lock bar and the account
 *  page. */
void registerUsers(KXExtensionTable &table);

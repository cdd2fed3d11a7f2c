#pragma once

#include "devices/DeviceIteminfo.h"

/** Copies what the add and modify dialog edits (name, address, P2P ID, port, credentials, login type,
 *  vendor, protocol and device type texts, DDNS address) from one record to another. */
inline void kxCopyDialogFields(const DeviceIteminfo &from, DeviceIteminfo &to)
{
    to.m_strName = from.m_strName;
    to.m_strAddress = from.m_strAddress;
    to.m_strP2PID = from.m_strP2PID;
    to.m_bHasP2PID = from.m_bHasP2PID;
    to.m_nPort = from.m_nPort;
    to.m_strUser = from.m_strUser;
    to.m_strPassword = from.m_strPassword;
    to.m_nLoginType = from.m_nLoginType;
    to.m_nFactoryType = from.m_nFactoryType;
    to.m_strAgreementType = from.m_strAgreementType;
    to.m_strEquipmentType = from.m_strEquipmentType;
    to.m_strDdnsAddr = from.m_strDdnsAddr;
}

/** Copies a record's id and every stored column (the dialog's fields and the others its row holds) to
 *  another record; run-time state (device object, online flag, check state, status) stays. */
inline void kxCopyEditableFields(const DeviceIteminfo &from, DeviceIteminfo &to)
{
    kxCopyDialogFields(from, to);
    to.m_nDevID = from.m_nDevID;
    to.m_nGroupID = from.m_nGroupID;
    to.m_strDeviceID = from.m_strDeviceID;
    to.m_nIDType = from.m_nIDType;
    to.m_nChannelNum = from.m_nChannelNum;
    to.m_bVirtual = from.m_bVirtual;
    to.m_bEncode = from.m_bEncode;
    to.m_bSupportFaceOP = from.m_bSupportFaceOP;
}

-- The database the client ships with. The build turns this file into "default.db" and the pristine copy
-- "kxclientEx.db"; the program creates no table itself.
-- Row ids use AUTOINCREMENT, so an id is never handed out twice: rows elsewhere that still name a deleted
-- row can never be taken for a later one.

PRAGMA foreign_keys = ON;

-- Groups of the group tree. Path is the chain of ids from the top, "/1/7/12/", and is kept by the triggers
-- below: the Path of every group under a group G starts with the Path of G, and no other group's does.
CREATE TABLE TGroup (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Name TEXT NOT NULL DEFAULT '',
    parentID INTEGER NOT NULL DEFAULT 0,
    Path TEXT NOT NULL DEFAULT ''
);
CREATE INDEX TGroup_Path ON TGroup(Path);

CREATE TRIGGER TGroup_path_insert AFTER INSERT ON TGroup
BEGIN
    UPDATE TGroup
       SET Path = COALESCE((SELECT p.Path FROM TGroup p WHERE p.ID = NEW.parentID AND p.ID <> NEW.ID), '/')
                  || NEW.ID || '/'
     WHERE ID = NEW.ID;
END;

-- A group cannot move below itself: that would cut its subtree off the tree.
CREATE TRIGGER TGroup_no_cycle BEFORE UPDATE OF parentID ON TGroup
WHEN NEW.parentID = OLD.ID
  OR substr(COALESCE((SELECT p.Path FROM TGroup p WHERE p.ID = NEW.parentID), ''), 1, length(OLD.Path)) = OLD.Path
BEGIN
    SELECT RAISE(ABORT, 'a group cannot move below itself');
END;

CREATE TRIGGER TGroup_path_move AFTER UPDATE OF parentID ON TGroup
WHEN NEW.parentID IS NOT OLD.parentID
BEGIN
    UPDATE TGroup
       SET Path = COALESCE((SELECT p.Path FROM TGroup p WHERE p.ID = NEW.parentID), '/') || NEW.ID || '/'
                  || substr(Path, length(OLD.Path) + 1)
     WHERE substr(Path, 1, length(OLD.Path)) = OLD.Path;
END;

-- The root group: the visible top of the group tree; the groups of new devices hang below it.
INSERT INTO TGroup(ID, Name, parentID) VALUES (1, 'root', 0);

-- Configured devices. User and Password hold the sealed form (under the key file beside the database) or '';
-- a database of an earlier version holds the stored-password form there until the start moves it.
CREATE TABLE TDevice (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Name TEXT NOT NULL DEFAULT '',
    Address TEXT NOT NULL DEFAULT '',
    DeviceID TEXT NOT NULL DEFAULT '',
    IDType INTEGER NOT NULL DEFAULT 0,
    Port INTEGER NOT NULL DEFAULT 0,
    User TEXT NOT NULL DEFAULT '',
    Password TEXT NOT NULL DEFAULT '',
    ChannelNum INTEGER NOT NULL DEFAULT 0,
    IsVirtualDevice INTEGER NOT NULL DEFAULT 0,
    FactoryType INTEGER NOT NULL DEFAULT 0,
    encode INTEGER NOT NULL DEFAULT 1,
    AgreementType TEXT NOT NULL DEFAULT '',
    EquipmentType TEXT NOT NULL DEFAULT '',
    LoginType INTEGER NOT NULL DEFAULT 0,
    P2PID TEXT NOT NULL DEFAULT '',
    GroupID INTEGER NOT NULL DEFAULT 0,
    SupportFaceOP INTEGER NOT NULL DEFAULT 0
);

-- The channels of the stored devices, each placed in a group.
CREATE TABLE TGroupChannel (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Name TEXT NOT NULL DEFAULT '',
    GroupID INTEGER NOT NULL DEFAULT 0,
    DeviceID INTEGER NOT NULL DEFAULT 0,
    NO INTEGER NOT NULL DEFAULT 0,
    StreamType INTEGER NOT NULL DEFAULT 1,
    Reserve2 INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX TGroupChannel_GroupID ON TGroupChannel(GroupID);
CREATE INDEX TGroupChannel_DeviceID ON TGroupChannel(DeviceID);

-- The client's own accounts. Password and LastLoginPwd hold salted PBKDF2-HMAC-SHA256 hashes;
-- RememberedPwd holds the sealed form of a password the account asked to remember, else ''.
CREATE TABLE TUser (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Name TEXT NOT NULL UNIQUE,
    Password TEXT NOT NULL DEFAULT '',
    Type INTEGER NOT NULL DEFAULT 1,
    LoginTimes INTEGER NOT NULL DEFAULT 0,
    LastLoginTime TEXT NOT NULL DEFAULT '',
    DeviceOP INTEGER NOT NULL DEFAULT 1,
    GroupOP INTEGER NOT NULL DEFAULT 1,
    LogOP INTEGER NOT NULL DEFAULT 1,
    EmapOP INTEGER NOT NULL DEFAULT 1,
    LocalRecScheOP INTEGER NOT NULL DEFAULT 1,
    AlarmConfig INTEGER NOT NULL DEFAULT 1,
    GetReportOP INTEGER NOT NULL DEFAULT 1,
    AutoLogin INTEGER NOT NULL DEFAULT 0,
    RememberPwd INTEGER NOT NULL DEFAULT 0,
    PwdLength INTEGER NOT NULL DEFAULT 0,
    LastLoginPwd TEXT NOT NULL DEFAULT '',
    RememberedPwd TEXT NOT NULL DEFAULT '',
    ParentUserID INTEGER NOT NULL DEFAULT 0
);

-- The administrator's security answers: the question's position (0 to 9) and the answer's salted
-- PBKDF2-HMAC-SHA256 hash, two rows in question order.
CREATE TABLE TUserPwdSecurity (
    QuestionID INTEGER NOT NULL,
    Answer TEXT NOT NULL DEFAULT ''
);

-- The account names the login dialog remembers, in the order they were added.
CREATE TABLE TUserForCMSLogin (
    Name TEXT NOT NULL DEFAULT ''
);

-- The devices logged in to directly, one row per address and port. Password holds the sealed form,
-- only while RemeberPwd is 1; LastLogin marks the row of the most recent device login.
CREATE TABLE TDevForCMSLogin (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    IP TEXT NOT NULL DEFAULT '',
    Port INTEGER NOT NULL DEFAULT 0,
    User TEXT NOT NULL DEFAULT '',
    Password TEXT NOT NULL DEFAULT '',
    RemeberPwd INTEGER NOT NULL DEFAULT 0,
    LastLogin INTEGER NOT NULL DEFAULT 0,
    newP2PID TEXT NOT NULL DEFAULT ''
);

-- Per-channel rights of the accounts: one row per account and channel.
CREATE TABLE TChannelRight (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    UserID INTEGER NOT NULL,
    GroupChannelID INTEGER NOT NULL,
    LiveView INTEGER NOT NULL DEFAULT 0,
    PTZControl INTEGER NOT NULL DEFAULT 0,
    Capture INTEGER NOT NULL DEFAULT 0,
    Record INTEGER NOT NULL DEFAULT 0,
    Playback INTEGER NOT NULL DEFAULT 0,
    DownloadRecord INTEGER NOT NULL DEFAULT 0,
    RemoteRecord INTEGER NOT NULL DEFAULT 0,
    LocalPlayBack INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX TChannelRight_User ON TChannelRight(UserID, GroupChannelID);

-- Alarm linkage of the channels: one row per channel and alarm type.
CREATE TABLE TChannelAlarmConfig (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    ChannelID INTEGER NOT NULL,
    TriggerCapture INTEGER NOT NULL DEFAULT 0,
    TriggerRecord INTEGER NOT NULL DEFAULT 0,
    TriggerPopup INTEGER NOT NULL DEFAULT 0,
    TriggerSound INTEGER NOT NULL DEFAULT 0,
    AlarmType INTEGER NOT NULL DEFAULT 0,
    IntelligentBit INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX TChannelAlarmConfig_Channel ON TChannelAlarmConfig(ChannelID);

-- Alarm strategies: named bundles of linkage settings, one TAlarmConfig row per strategy and alarm type, and
-- the channels assigned to them.
CREATE TABLE TAlarmConfigStrategy (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Name TEXT NOT NULL DEFAULT ''
);
CREATE TABLE TAlarmConfig (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    StrategyID INTEGER NOT NULL,
    TriggerCapture INTEGER NOT NULL DEFAULT 0,
    TriggerRecord INTEGER NOT NULL DEFAULT 0,
    TriggerRecordTime INTEGER NOT NULL DEFAULT 1,
    TriggerPopup INTEGER NOT NULL DEFAULT 0,
    TriggerPopupTime INTEGER NOT NULL DEFAULT 1,
    TriggerSound INTEGER NOT NULL DEFAULT 0,
    SoundFilePath TEXT NOT NULL DEFAULT '',
    CapturePicCount INTEGER NOT NULL DEFAULT 0,
    AlarmType INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX TAlarmConfig_Strategy ON TAlarmConfig(StrategyID);
CREATE TABLE TChannelAlarmStrategy (
    ChannelID INTEGER NOT NULL,
    StrategyID INTEGER NOT NULL
);
CREATE INDEX TChannelAlarmStrategy_Strategy ON TChannelAlarmStrategy(StrategyID);

-- Saved views (CruisePlanID -1) and the views of cruise plans.
CREATE TABLE TView (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Name TEXT NOT NULL DEFAULT '',
    ScreenIndex INTEGER NOT NULL DEFAULT 0,
    Time INTEGER NOT NULL DEFAULT 0,
    CruisePlanID INTEGER NOT NULL DEFAULT -1
);
CREATE INDEX TView_CruisePlanID ON TView(CruisePlanID);

-- The cells of the views; they go with their view.
CREATE TABLE TViewChannel (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    ChID INTEGER NOT NULL DEFAULT 0,
    VideoIndex INTEGER NOT NULL DEFAULT 0,
    ViewChStream INTEGER NOT NULL DEFAULT 0,
    ViewID INTEGER NOT NULL REFERENCES TView(ID) ON DELETE CASCADE
);
CREATE INDEX TViewChannel_ViewID ON TViewChannel(ViewID);

-- The client's own history: alarms, operations (with the names of the moment) and logins, log-offs, locks.
-- HappenTime is local time "yyyy-MM-dd hh:mm:ss"; its text order is time order.
CREATE TABLE TAlarmLog (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    UserID INTEGER NOT NULL DEFAULT -1,
    GroupID INTEGER NOT NULL DEFAULT -1,
    GroupDeviceID INTEGER NOT NULL DEFAULT -1,
    GroupChannelID INTEGER NOT NULL DEFAULT -1,
    HappenTime TEXT NOT NULL DEFAULT '',
    LogType INTEGER NOT NULL DEFAULT 0,
    Content INTEGER NOT NULL DEFAULT 0,
    Comment TEXT NOT NULL DEFAULT ''
);
CREATE INDEX TAlarmLog_HappenTime ON TAlarmLog(HappenTime);
CREATE TABLE TSystemLog (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    UserID INTEGER NOT NULL DEFAULT -1,
    HappenTime TEXT NOT NULL DEFAULT '',
    LogType INTEGER NOT NULL DEFAULT 0,
    Content INTEGER NOT NULL DEFAULT 0,
    Comment TEXT NOT NULL DEFAULT ''
);
CREATE INDEX TSystemLog_HappenTime ON TSystemLog(HappenTime);
CREATE TABLE TOperationLog (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    UserID INTEGER NOT NULL DEFAULT -1,
    GroupID INTEGER NOT NULL DEFAULT -1,
    GroupChannelID INTEGER NOT NULL DEFAULT -1,
    HappenTime TEXT NOT NULL DEFAULT '',
    LogType INTEGER NOT NULL DEFAULT 0,
    Content INTEGER NOT NULL DEFAULT 0,
    Comment TEXT NOT NULL DEFAULT '',
    UserName TEXT NOT NULL DEFAULT '',
    GroupName TEXT NOT NULL DEFAULT '',
    ChannelName TEXT NOT NULL DEFAULT '',
    DeviceName TEXT NOT NULL DEFAULT ''
);
CREATE INDEX TOperationLog_HappenTime ON TOperationLog(HappenTime);

-- Local record strategies: a named week plan, one text per day of 48 half-hour cell values, each followed by
-- ","; and the channels put under them, one row per channel.
CREATE TABLE TLocalRecordStrategy (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Name TEXT NOT NULL DEFAULT '',
    LocalRecordStreamType INTEGER NOT NULL DEFAULT 1,
    RecordType INTEGER NOT NULL DEFAULT 0,
    TemplateType INTEGER NOT NULL DEFAULT 0,
    SundayPlan TEXT NOT NULL DEFAULT '',
    MondayPlan TEXT NOT NULL DEFAULT '',
    TuesdayPlan TEXT NOT NULL DEFAULT '',
    WednesdayPlan TEXT NOT NULL DEFAULT '',
    ThursdayPlan TEXT NOT NULL DEFAULT '',
    FridayPlan TEXT NOT NULL DEFAULT '',
    SaturdayPlan TEXT NOT NULL DEFAULT '',
    switchFileTime INTEGER NOT NULL DEFAULT 30
);
CREATE TABLE TLocalRecordSchedule (
    ChannelID INTEGER NOT NULL,
    StrategyID INTEGER NOT NULL DEFAULT -1,
    IsChecked INTEGER NOT NULL DEFAULT 0,
    IsStart INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX TLocalRecordSchedule_ChannelID ON TLocalRecordSchedule(ChannelID);

-- Cruise plans: named lists of views (TView rows whose CruisePlanID is the plan's ID) that the live view
-- tours. bDefault marks the plan made on the first start.
CREATE TABLE TCruisePlan (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Name TEXT NOT NULL DEFAULT '',
    bDefault INTEGER NOT NULL DEFAULT 0
);

-- The e-maps: a map picture with the view the map editor saved last (in pixels of the navigator's 210 x 180
-- panel), and the objects placed on the maps: hot spots (Type 0, a channel: ChannelID, no LinkMapID) and hot
-- regions (Type 1, a link to another map: LinkMapID, no ChannelID). Deleting a map deletes its objects and
-- the hot regions that lead to it.
CREATE TABLE TEmap (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Name TEXT NOT NULL DEFAULT '',
    Path TEXT NOT NULL DEFAULT '',
    ZoomRate REAL DEFAULT 0,
    CoordinateX REAL DEFAULT 0,
    CoordinateY REAL DEFAULT 0,
    Width REAL DEFAULT 0,
    Height REAL DEFAULT 0
);
CREATE TABLE TEmapObject (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    CoordinateX REAL DEFAULT 0,
    CoordinateY REAL DEFAULT 0,
    Type INTEGER NOT NULL DEFAULT 0,
    EmapID INTEGER NOT NULL DEFAULT 0,
    ChannelID INTEGER,
    LinkMapID INTEGER,
    Name TEXT NOT NULL DEFAULT '',
    ColorName TEXT NOT NULL DEFAULT 'Black',
    picType INTEGER DEFAULT 0
);
CREATE INDEX TEmapObject_EmapID ON TEmapObject(EmapID);
CREATE INDEX TEmapObject_ChannelID ON TEmapObject(ChannelID);

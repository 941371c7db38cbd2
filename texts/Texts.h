// Every text that a person reads on the screen: the status label's, the
// boxes', the usage box's. One place, so that a translation has one file to
// start from. The titles and class names that windows are found by, and the
// names of files, keys and values, are identifiers: they stay with the code
// that uses them. The log's lines are for whoever supports the machine and
// stay in English where they are written.
#pragma once

// ---- The status label --------------------------------------------------------
inline constexpr char InitialStatusText[] = "Preparing Installation\rPlease wait..";
inline constexpr char StartingSetup[] = "Starting Setup..";
inline constexpr char StoppingComponents[] = "Stopping components..";
inline constexpr char UninstallingPreviousVersion[] = "Uninstalling\rprevious version..";
// After the response file's entries of the setup type and of the network tools.
inline constexpr char InstallingStatus[] = "Installing..";
inline constexpr char UpgradingNetworkStatus[] = "Upgrading Network installation..";
// The stems that the progress dots grow from.
inline constexpr char InitialProgressText[] = "Upgrading Orvanta\rWait..";
inline constexpr char FreshInstallProgressText[] = "Installing Orvanta 2002\rWait..";
inline constexpr char RemovalProgressText[] = "Removing Orvanta 2002\rWait..";
// A removal's first words, in place of the installation's.
inline constexpr char InitialRemovalText[] = "Preparing Removal\rPlease wait..";
// Every text the label shows, and how many dots of progress it shows whole:
// five minutes of ticks. The window is made tall enough for the tallest.
inline constexpr const char* StatusTexts[] = {InitialStatusText, InitialRemovalText, StartingSetup,
                                              StoppingComponents, UninstallingPreviousVersion, InstallingStatus,
                                              UpgradingNetworkStatus};
inline constexpr const char* ProgressStems[] = {InitialProgressText, FreshInstallProgressText, RemovalProgressText};
constexpr int ProgressDotsShownWhole = 150;

// ---- The boxes ---------------------------------------------------------------
inline constexpr char BoxCaption[] = "Orvanta Setup";
inline constexpr char AlreadyRunningText[] = "Orvanta 2002 Setup is already running.";
// The launcher's own window could not be had.
inline constexpr char RegisterFailed[] = "Register failed";
inline constexpr char WindowCreationFailed[] = "WinCreate failed";
inline constexpr char SearchNotRestricted[] =
    "Orvanta 2002 Setup needs the Windows update KB2533623, which lets a program load system files from the "
    "system folder only. Install it, then start Setup again.";
// The question: its head, the folder, its ask, then the choices.
inline constexpr char UpgradeQuestionHead[] = "Previous Orvanta 2001 installation has been detected in\r";
inline constexpr char UpgradeQuestionAsk[] = "\r\rDo you want to upgrade the existing installation?";
// The question of an unfinished upgrade: its head, the folder, its ask.
inline constexpr char ResumeQuestionHead[] = "An upgrade of Orvanta 2001 in\r";
inline constexpr char ResumeQuestionAsk[] = "\rhas not been completed.\r\rDo you want to complete it now?";
inline constexpr char UpgradeChoices[] =
    "\r\rSelecting Yes is recommended, the existing user data will remain.\r"
    "By choosing No, you can install to another folder.";
inline constexpr char InstallationCompleted[] = "Orvanta Installation completed.";
inline constexpr char UpgradeFailed[] = "Automatic Upgrade failed. \rSetup will start in usual mode.";
inline constexpr char ResponseFileMissing[] =
    "Setup.iss not found. Automatic Upgrade failed. \rSetup will start in usual mode.";
inline constexpr char SetupStartFailed[] = "Setup was not able to start SETUP.EXE. Please run it manually.";
inline constexpr char CannotUninstall[] =
    "Cannot completely uninstall the previous Orvanta 2001. Some unnecessary files might remain.";
inline constexpr char SetupCannotUninstall[] =
    "Setup cannot completely uninstall the previous Orvanta 2001. Some unnecessary files might remain.";
// A program of the old edition still runs from its folder: the head, the
// program's full file name, the ask.
inline constexpr char StillRunningHead[] = "Orvanta 2001 is still running:\r";
inline constexpr char StillRunningAsk[] = "\rPlease close it, then click Retry.";
// Followed by the file's name.
inline constexpr char IniWriteRefused[] = "Unable to write to ";
// A failed silent upgrade: the head, the reason, the tail, then the log's name
// after the details' words where there is a log.
inline constexpr char SetupFailureHead[] = "Orvanta 2002 could not be installed automatically (";
inline constexpr char SetupFailureTail[] = ").\rSetup will start in usual mode.";
inline constexpr char SetupFailureDetails[] = "\r\rDetails: ";

// ---- The usage box: its head, a line for each switch, the exit codes ----------
inline constexpr char UsageHead[] = "Usage: OrvantaSetup.exe [switch ...]\r\r";
inline constexpr char UsageQuiet[] = "/quiet: no window, no question, no message";
inline constexpr char UsagePassive[] = "/passive: the progress window only, no question";
inline constexpr char UsageUninstall[] = "/uninstall: remove Orvanta 2002 (alone: as /quiet)";
inline constexpr char UsageLog[] = "/log FILE: the run's log into FILE (appended to)";
inline constexpr char UsageTimeout[] = "/timeout MINUTES: quiet or passive, 1-1440 (45)";
inline constexpr char UsageNoRestart[] = "/norestart: accepted; no restart is ever made";
inline constexpr char UsageHelp[] = "/? or /help: this message";
// After the switches' lines: the forms that other installers' habits write.
inline constexpr char UsageAttachedValues[] = "A value may also follow a : or =, as in /log:FILE\r";
inline constexpr char UsageExitCodes[] =
    "\rExit codes:\r"
    "0: installed, upgraded or removed\r"
    "3010: done, a restart is needed\r"
    "1603: failed (the log says why)\r"
    "1618: another setup runs, or Orvanta is in use\r"
    "1639: invalid command line\r"
    "1: an unexpected error (the log holds its report)";

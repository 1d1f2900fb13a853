// The command-line options that a front end has met. The driver parses no command line itself, and
// only a new start switches an option off again.
#pragma once

extern bool CmdForceit, CmdForcetype, CmdNopause;  // Varn: skip the power check, model check, prompts.
extern bool CmdAB, CmdAC, CmdACB;                  // Battery test on; AC test off; both on.
extern bool CmdR, CmdS, CmdN, CmdC;                // Afterwards: reboot, shut down, nothing; clear CMOS.
extern bool CmdMFG;
extern bool CmdG, CmdPQ, CmdPR;  // Save the flash; show the protection map; show the region map.

void SetForceit_Varn();
void SetForcetype_Varn();
void SetNopause_Varn();
void SetCommand_AB();
void SetCommand_AC();
void SetCommand_ACB();
void SetCommand_r();
void SetCommand_s();
void SetCommand_n();
void SetCommand_c();
void SetCommand_mfg();
void SetCommand_g();
void SetCommand_pq();
void SetCommand_pr();
bool GetStatus_cmdg();

void ClearCommandOptions();

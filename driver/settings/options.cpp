#include "driver/settings/options.h"

#include "driver/core/log.h"

bool CmdForceit, CmdForcetype, CmdNopause;
bool CmdAB, CmdAC, CmdACB;
bool CmdR, CmdS, CmdN, CmdC;
bool CmdMFG;
bool CmdG, CmdPQ, CmdPR;

namespace {

void SetVarnOption(bool& flag, const CHAR8* option) {
  flag = true;
  LogDetail(u"Varn %a enable\r\n", option);
}

void SetOption(bool& flag, const CHAR8* option) {
  flag = true;
  LogBox(u"Command %a |enable|", option);
}

}  // namespace

void SetForceit_Varn() { SetVarnOption(CmdForceit, "-forceit"); }
void SetForcetype_Varn() { SetVarnOption(CmdForcetype, "-forcetype"); }
void SetNopause_Varn() { SetVarnOption(CmdNopause, "-nopause"); }
void SetCommand_AB() { SetOption(CmdAB, "-AB"); }
void SetCommand_AC() { SetOption(CmdAC, "-AC"); }
void SetCommand_ACB() { SetOption(CmdACB, "-ACB"); }
void SetCommand_r() { SetOption(CmdR, "-R"); }
void SetCommand_s() { SetOption(CmdS, "-S"); }
void SetCommand_n() { SetOption(CmdN, "-N"); }
void SetCommand_c() { SetOption(CmdC, "-C"); }
void SetCommand_g() { SetOption(CmdG, "-g"); }
void SetCommand_pq() { SetOption(CmdPQ, "-pq"); }
void SetCommand_pr() { SetOption(CmdPR, "-pr"); }

void SetCommand_mfg() {
  CmdMFG = true;
  LogBox(u"set parameter |MFG|");
}

bool GetStatus_cmdg() { return CmdG; }

void ClearCommandOptions() {
  CmdForceit = CmdForcetype = CmdNopause = false;
  CmdAB = CmdAC = CmdACB = false;
  CmdR = CmdS = CmdN = CmdC = false;
  CmdMFG = false;
  CmdG = CmdPQ = CmdPR = false;
}

{ A host written in Free Pascal, in Delphi mode, that calls Verliezen.dll
  through the unit Verliezen.pas with the compiler's own register-convention
  code. Built twice from this one file:
    -dSTATIC_CALL   the static import: the library is loaded with the program;
    -dDYNAMIC_CALL  LoadLibrary, GetProcAddress and FreeLibrary around each
                    call; after each FreeLibrary the library must be gone.

  pascal_host DIR ID DECLARANT CALLS

  registers the alias ZENTRA09 for DIR, shows a window of its own, calls
  GetVerliezen CALLS times and prints after each call what it found:
  LastDeclarant, and whether the locals the compiler keeps in registers, the
  stack pointer, the x87 control word and the rectangle came back as they
  went in (each "... ok" or "... FAILED"), and in the dynamic build whether
  FreeLibrary unloaded the library. Exit status 3 when a check failed, 2 on bad arguments or a
  failed load. }
program pascal_host;

{$MODE DELPHI}
{$APPTYPE CONSOLE}
{$ASMMODE INTEL}

uses
  Windows, SysUtils, Verliezen;

const
  { A Delphi host's control word: invalid operation, zero divide and overflow
    unmasked, extended precision. }
  HostControlWord = $1332;
  AliasesKey = 'Software\Zentra\Database\Aliases';

var
  Failed: Boolean = False;

procedure Report(const Line: string);
begin
  Writeln(Line);
  Flush(Output);
end;

procedure Check(Held: Boolean; const What: string);
begin
  if Held then
    Report(What + ' ok')
  else
  begin
    Report(What + ' FAILED');
    Failed := True;
  end;
end;

procedure WriteAlias(const Directory: AnsiString);
var
  Key: HKEY;
begin
  if RegCreateKeyExA(HKEY_CURRENT_USER, AliasesKey, 0, nil, 0, KEY_SET_VALUE, nil, Key, nil) <> ERROR_SUCCESS then
    raise Exception.Create('cannot create HKCU\' + AliasesKey);
  try
    if RegSetValueExA(Key, 'ZENTRA09', 0, REG_SZ, PAnsiChar(Directory), Length(Directory) + 1) <> ERROR_SUCCESS then
      raise Exception.Create('cannot write the alias ZENTRA09');
  finally
    RegCloseKey(Key);
  end;
end;

function CreateHostWindow: HWND;
var
  WindowClass: TWndClassA;
begin
  FillChar(WindowClass, SizeOf(WindowClass), 0);
  WindowClass.lpfnWndProc := @DefWindowProcA;
  WindowClass.hInstance := HInstance;
  WindowClass.hbrBackground := COLOR_WINDOW + 1;
  WindowClass.lpszClassName := 'VzPascalHost';
  RegisterClassA(WindowClass);
  Result := CreateWindowExA(0, 'VzPascalHost', 'Pascal host', WS_OVERLAPPEDWINDOW or WS_VISIBLE,
    40, 40, 640, 480, 0, 0, HInstance, nil);
end;

{ The stack pointer at the place of the call, as it was before the call
  pushed the return address. A routine of its own, so that the procedure that
  calls the library has no assembler block, which would make the compiler keep
  every local in memory. }
function StackPointer: LongWord; assembler; nostackframe;
asm
  lea eax, [esp + 4]
end;

type
  TCallResult = record
    LocalsChanged: LongWord;  { a bit for each of A, B, C that came back changed }
    EspBefore, EspAfter: LongWord;
    ControlWordBefore, ControlWordAfter: Word;
  end;

{ One call with what it must keep watched. A, B and C are made from the
  arguments before the call and made again after it. Free Pascal 3.2 at -O2
  keeps Declarant, Id and Host in EBX, ESI and EDI across the call (and A, B
  and C in the frame at EBP), so a callee that does not preserve those
  registers gives other values the second time. No strings, exceptions or
  assembler here, which would make the compiler keep everything in memory. }
procedure WatchedCall(Proc: TGetVerliezen; Declarant, Id: Integer; Host: HWND; var Passed: TRect;
  var Last: Integer; var Result: TCallResult);
var
  A, B, C: LongWord;
begin
  A := LongWord(Declarant) * 7919 + $B0B1B2B3;
  B := LongWord(Id) xor $5151A5A5;
  C := LongWord(Host) + $D1D2D3D4;
  Set8087CW(HostControlWord);
  Result.ControlWordBefore := Get8087CW;
  Result.EspBefore := StackPointer;
{$IFDEF STATIC_CALL}
  GetVerliezen(Declarant, Id, Host, Passed, Last);
{$ELSE}
  Proc(Declarant, Id, Host, Passed, Last);
{$ENDIF}
  Result.EspAfter := StackPointer;
  Result.ControlWordAfter := Get8087CW;
  Result.LocalsChanged := 0;
  if A <> LongWord(Declarant) * 7919 + $B0B1B2B3 then Result.LocalsChanged := Result.LocalsChanged or 1;
  if B <> LongWord(Id) xor $5151A5A5 then Result.LocalsChanged := Result.LocalsChanged or 2;
  if C <> LongWord(Host) + $D1D2D3D4 then Result.LocalsChanged := Result.LocalsChanged or 4;
end;

procedure CheckedCall(Proc: TGetVerliezen; Declarant, Id: Integer; Host: HWND; const Rect: TRect);
var
  Passed: TRect;
  Last: Integer;
  Outcome: TCallResult;
begin
  Passed := Rect;
  Last := -77;
  WatchedCall(Proc, Declarant, Id, Host, Passed, Last, Outcome);
  Report('LastDeclarant=' + IntToStr(Last));
  Check(Outcome.LocalsChanged = 0, 'registers');
  Check(Outcome.EspAfter = Outcome.EspBefore, 'stack');
  Check(Outcome.ControlWordAfter = Outcome.ControlWordBefore, 'control word');
  Check(CompareMem(@Passed, @Rect, SizeOf(TRect)), 'rectangle');
end;

function ProgramDirectory: string;
begin
  Result := ExtractFilePath(ParamStr(0));
end;

procedure Run;
var
  Directory: AnsiString;
  Id, Declarant, Calls, Call: Integer;
  Host: HWND;
  Rect: TRect;
{$IFDEF DYNAMIC_CALL}
  Lib: TVerliezenLibrary;
{$ENDIF}
begin
  if ParamCount <> 4 then
  begin
    Report('usage: pascal_host DIR ID DECLARANT CALLS');
    Halt(2);
  end;
  Directory := ParamStr(1);
  Id := StrToInt(ParamStr(2));
  Declarant := StrToInt(ParamStr(3));
  Calls := StrToInt(ParamStr(4));
  WriteAlias(Directory);
  Host := CreateHostWindow;
  Rect.Left := 0;
  Rect.Top := 0;
  Rect.Right := 800;
  Rect.Bottom := 600;
{$IFDEF DYNAMIC_CALL}
  Check(GetModuleHandle(VerliezenDll) = 0, 'not loaded at start');
{$ENDIF}
  for Call := 1 to Calls do
  begin
    Report('call ' + IntToStr(Call));
{$IFDEF STATIC_CALL}
    CheckedCall(nil, Declarant, Id, Host, Rect);
{$ELSE}
    if not LoadVerliezen(Lib, ProgramDirectory + VerliezenDll) then
    begin
      Report('cannot load ' + VerliezenDll + ', error ' + IntToStr(GetLastError));
      Halt(2);
    end;
    CheckedCall(Lib.GetVerliezen, Declarant, Id, Host, Rect);
    Check(FreeVerliezen(Lib), 'FreeLibrary');
    Check(GetModuleHandle(VerliezenDll) = 0, 'unloaded');
{$ENDIF}
  end;
  DestroyWindow(Host);
  if Failed then Halt(3);
end;

begin
  try
    Run;
  except
    on E: Exception do
    begin
      Report('pascal_host: ' + E.Message);
      Halt(2);
    end;
  end;
end.

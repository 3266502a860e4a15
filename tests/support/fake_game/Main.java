package net.minecraft.client.main;

import java.io.File;
import java.lang.management.ManagementFactory;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.util.Arrays;

// Stands in for the game: records how it was started, then exits. A file
// "fake-game-exit" in the working directory holding a number makes it print
// a few lines and exit with that code, as a game that dies at start would;
// a file "fake-game-print" beside it holds the lines it prints instead,
// which also go to logs/latest.log as the game's log does. While a file
// "fake-game-hold" is there, it plays on (and says so) before it exits.
// One "key<TAB>value" line per fact, written to fake-game-output.txt in the
// working directory (renamed into place, so readers never see half a file).
public class Main {
  public static void main(String[] args) throws Exception {
    record(Main.class.getName(), args);
  }

  public static void record(String mainClass, String[] args) throws Exception {
    StringBuilder out = new StringBuilder();
    for (String a : ManagementFactory.getRuntimeMXBean().getInputArguments()) line(out, "jvm", a);
    line(out, "classpath", System.getProperty("java.class.path"));
    line(out, "main", mainClass);
    for (String a : args) line(out, "arg", a);
    String libPath = System.getProperty("java.library.path");
    line(out, "library.path", libPath);
    String[] names = new File(libPath).list();
    if (names != null) {
      Arrays.sort(names);
      for (String n : names) line(out, "native", n);
    }
    line(out, "cwd", System.getProperty("user.dir"));
    String runtime = System.getenv("FAKE_JAVA_RUNTIME");
    line(out, "runtime", runtime == null ? "" : runtime);
    Path tmp = Paths.get("fake-game-output.txt.tmp");
    Files.write(tmp, out.toString().getBytes(StandardCharsets.UTF_8));
    Files.move(tmp, Paths.get("fake-game-output.txt"), StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
    Path hold = Paths.get("fake-game-hold");
    if (Files.exists(hold)) {
      System.out.println("Fake game: playing in " + libPath);
      System.out.flush();
      while (Files.exists(hold)) Thread.sleep(50);
      System.out.println("Fake game: stopping");
      System.out.flush();
    }
    Path exit = Paths.get("fake-game-exit");
    if (Files.exists(exit)) {
      int code = Integer.parseInt(new String(Files.readAllBytes(exit), StandardCharsets.UTF_8).trim());
      Path print = Paths.get("fake-game-print");
      if (Files.exists(print)) {
        byte[] lines = Files.readAllBytes(print);
        Files.createDirectories(Paths.get("logs"));
        Files.write(Paths.get("logs", "latest.log"), lines);
        System.err.print(new String(lines, StandardCharsets.UTF_8));
        System.err.flush();
        System.exit(code);
      }
      System.out.println("Fake game: loading the world");
      System.err.println("Exception in thread \"main\" java.lang.IllegalStateException: 世界加载失败");
      System.err.println("\tat net.minecraft.client.main.Main.main(Main.java:1)");
      System.exit(code);
    }
  }

  private static void line(StringBuilder out, String key, String value) {
    out.append(key).append('\t').append(value).append('\n');
  }
}
